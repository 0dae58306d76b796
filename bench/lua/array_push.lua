local function run()
  local a = {}
  for i = 0, 999999 do a[#a + 1] = i end
  return #a
end
print(run())
