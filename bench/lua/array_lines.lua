local name = "/tmp/lua_bench_array_lines.txt"
local function run()
  local a = {}
  for i = 0, 999999 do a[#a + 1] = "line " .. i .. " datapath=C:/old/save/path" end
  local total = 0
  for r = 1, 3 do
    local f = io.open(name, "wb")
    f:write(table.concat(a, "\r\n"), "\r\n")
    f:close()
    local b = {}
    for line in io.lines(name) do b[#b + 1] = line end
    total = total + #b
  end
  os.remove(name)
  return total
end
print(run())
