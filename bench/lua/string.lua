local function run()
  local total = 0
  for j = 1, 20 do
    local parts = {}
    for i = 1, 50000 do parts[#parts + 1] = "ab" end
    total = total + #table.concat(parts)
  end
  return total
end
print(run())
