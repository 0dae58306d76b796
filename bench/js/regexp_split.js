function run() {
  var parts = [];
  for (var i = 0; i < 100000; i++) parts.push("item " + i + " , cost " + (i * 7 % 1000) + " ,name");
  var text = parts.join(" , ");
  var total = 0;
  for (var r = 0; r < 3; r++) {
    var pieces = text.split(/\s*,\s*/);
    total += pieces.length;
  }
  return total;
}
print(run());
