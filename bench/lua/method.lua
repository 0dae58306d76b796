local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({ n = 0 }, Counter) end
function Counter:add(k) self.n = self.n + k; return self.n end
local function run()
  local c = Counter.new()
  for i = 1, 1000000 do c:add(2) end
  return c.n
end
print(run())
