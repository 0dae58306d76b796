local function run()
  local v = 1
  local f = function(k) return v + k end
  local sum = 0
  for i = 0, 999999 do sum = (sum + f(i)) & 0xFFFFFF end
  return sum
end
print(run())
