local function run()
  local words = {}
  local x = 1
  for i = 1, 1000000 do
    x = (x * 69069 + 1) % 4294967296
    words[i] = "w" .. (x // 65536) % 20000
  end
  local text = table.concat(words, " ")
  local counts = {}
  for w in string.gmatch(text, "[^ ]+") do counts[w] = (counts[w] or 0) + 1 end
  local distinct = 0
  for _ in pairs(counts) do distinct = distinct + 1 end
  return distinct .. " " .. counts["w42"]
end
print(run())
