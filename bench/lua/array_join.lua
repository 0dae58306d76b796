local function run()
  local a = {}
  for i = 0, 999999 do a[#a + 1] = i end
  local total = 0
  for r = 1, 10 do total = total + #table.concat(a, ",") end
  return total
end
print(run())
