local function run()
  local parts = {}
  for i = 0, 99999 do parts[#parts + 1] = "item " .. i .. " , cost " .. (i * 7 % 1000) .. " ,name" end
  local text = table.concat(parts, " , ")
  local total = 0
  for r = 1, 3 do
    local pieces, pos = {}, 1
    while true do
      local s, e = string.find(text, "%s*,%s*", pos)
      if not s then break end
      pieces[#pieces + 1] = string.sub(text, pos, s - 1)
      pos = e + 1
    end
    pieces[#pieces + 1] = string.sub(text, pos)
    total = total + #pieces
  end
  return total
end
print(run())
