-- The tree written as Lua source and loaded back (Lua's own text form of data).
local function tree()
  local list = {}
  for i = 0, 99999 do
    list[#list + 1] = { id = i, name = "file" .. i, size = i * 37, flags = i % 8, mtime = 1600000000000 + i,
                        ratio = i / 8, path = "/data/" .. i % 100, neg = -i, tag = "t", ok = i % 2 }
  end
  return list
end
local function write(v, out)
  if type(v) == "table" then
    out[#out + 1] = "{"
    if #v > 0 or next(v) == nil then
      for i = 1, #v do write(v[i], out); out[#out + 1] = "," end
    else
      for k, x in pairs(v) do out[#out + 1] = string.format("[%q]=", k); write(x, out); out[#out + 1] = "," end
    end
    out[#out + 1] = "}"
  elseif type(v) == "string" then
    out[#out + 1] = string.format("%q", v)
  elseif math.type(v) == "integer" then
    out[#out + 1] = string.format("%d", v)
  else
    out[#out + 1] = string.format("%a", v)
  end
end
local function run()
  local name = "/tmp/lua_bench_struct_text"
  local out = { "return " }
  write(tree(), out)
  local f = io.open(name, "wb")
  f:write(table.concat(out))
  f:close()
  local back = dofile(name)
  os.remove(name)
  local total = 0
  for i = 1, #back do total = total + back[i].size end
  return #back .. " " .. total
end
print(run())
