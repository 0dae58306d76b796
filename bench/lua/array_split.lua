local function run()
  local a = {}
  for i = 0, 999999 do a[#a + 1] = i end
  local text = table.concat(a, ",")
  local total = 0
  for r = 1, 10 do
    local b = {}
    for piece in string.gmatch(text, "[^,]+") do b[#b + 1] = piece end
    total = total + #b
  end
  return total
end
print(run())
