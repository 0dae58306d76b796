// duktape has no file access: the tree is encoded as JSON and decoded again in memory.
function tree() {
  var list = [];
  for (var i = 0; i < 100000; i++)
    list.push({ id: i, name: "file" + i, size: i * 37, flags: i % 8, mtime: 1600000000000 + i, ratio: i / 8,
                path: "/data/" + i % 100, neg: -i, tag: "t", ok: i % 2 });
  return list;
}
function run() {
  var data = JSON.stringify(tree());
  var back = JSON.parse(data);
  var total = 0;
  for (var i = 0; i < back.length; i++) total += back[i].size;
  return back.length + " " + total;
}
print(run());
