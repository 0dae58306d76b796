local function run()
  local x, y = 0.5, 1.0
  for i = 0, 2999999 do x = x * 1.0000001 + 0.25; y = y / 1.0000003 + x * 0.000001 end
  return math.floor(y * 1000)
end
print(run())
