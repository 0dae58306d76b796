local function run()
  local n = 100000
  local a = {}
  for i = 1, n do a[i] = i - 1 end
  local sum = 0
  for r = 1, 20 do
    for i = 1, n do a[i] = a[i] + 1 end
    for i = 1, n do sum = sum + a[i] end
  end
  return sum
end
print(run())
