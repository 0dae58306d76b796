local function run()
  local p = { x = 0, y = 0 }
  for i = 1, 2000000 do p.x = p.x + 1; p.y = p.x + p.y end
  return p.x
end
print(run())
