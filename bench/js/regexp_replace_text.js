function run() {
  var parts = [];
  for (var i = 0; i < 100000; i++) parts.push("item " + i + " , cost " + (i * 7 % 1000) + " ,name");
  var text = parts.join(" , ");
  var total = 0;
  for (var r = 0; r < 3; r++) {
    var out = text.replace(/\d+/g, "#");
    total += out.length;
  }
  return total;
}
print(run());
