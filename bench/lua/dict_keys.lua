local function run()
  local d = {}
  for i = 0, 299999 do d["k" .. i] = i end
  local sum = 0
  for i = 0, 299999 do sum = sum + d["k" .. i] end
  return sum
end
print(run())
