local function run()
  local parts = {}
  for i = 0, 99999 do parts[#parts + 1] = "item " .. i .. " , cost " .. (i * 7 % 1000) .. " ,name" end
  local text = table.concat(parts, " , ")
  local total = 0
  for r = 1, 3 do
    local out = string.gsub(text, "%d+", "#")
    total = total + #out
  end
  return total
end
print(run())
