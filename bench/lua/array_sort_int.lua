local function run()
  local n = 1000000
  local a = {}
  local x = 12345
  for i = 1, n do
    x = (x * 69069 + 1) % 4294967296
    a[i] = x
  end
  table.sort(a)
  return a[1] + a[500001] + a[n]
end
print(run())
