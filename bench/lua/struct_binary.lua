-- The tree written with string.pack (a tag byte per value, lengths and counts in 4 bytes) and read back.
local function tree()
  local list = {}
  for i = 0, 99999 do
    list[#list + 1] = { id = i, name = "file" .. i, size = i * 37, flags = i % 8, mtime = 1600000000000 + i,
                        ratio = i / 8, path = "/data/" .. i % 100, neg = -i, tag = "t", ok = i % 2 }
  end
  return list
end
local pack, unpack = string.pack, string.unpack
local function write(v, out)
  if type(v) == "table" then
    if #v > 0 or next(v) == nil then
      out[#out + 1] = pack("<Bi4", 1, #v)
      for i = 1, #v do write(v[i], out) end
    else
      local n = 0
      for _ in pairs(v) do n = n + 1 end
      out[#out + 1] = pack("<Bi4", 2, n)
      for k, x in pairs(v) do out[#out + 1] = pack("<s4", k); write(x, out) end
    end
  elseif type(v) == "string" then
    out[#out + 1] = pack("<Bs4", 3, v)
  elseif math.type(v) == "integer" then
    out[#out + 1] = pack("<Bi8", 4, v)
  else
    out[#out + 1] = pack("<Bd", 5, v)
  end
end
local function read(s, pos)
  local tag
  tag, pos = unpack("<B", s, pos)
  if tag == 1 then
    local n, a = 0, {}
    n, pos = unpack("<i4", s, pos)
    for i = 1, n do a[i], pos = read(s, pos) end
    return a, pos
  elseif tag == 2 then
    local n, m, k = 0, {}, nil
    n, pos = unpack("<i4", s, pos)
    for _ = 1, n do k, pos = unpack("<s4", s, pos); m[k], pos = read(s, pos) end
    return m, pos
  elseif tag == 3 then
    return unpack("<s4", s, pos)
  elseif tag == 4 then
    return unpack("<i8", s, pos)
  end
  return unpack("<d", s, pos)
end
local function run()
  local name = "/tmp/lua_bench_struct_binary"
  local out = {}
  write(tree(), out)
  local f = io.open(name, "wb")
  f:write(table.concat(out))
  f:close()
  f = io.open(name, "rb")
  local back = read(f:read("a"), 1)
  f:close()
  os.remove(name)
  local total = 0
  for i = 1, #back do total = total + back[i].size end
  return #back .. " " .. total
end
print(run())
