local function run()
  local sum = 0
  for i = 0, 4999999 do sum = (sum + i * 3) & 0xFFFFFF end
  return sum
end
print(run())
