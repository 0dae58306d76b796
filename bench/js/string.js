function run() {
  var total = 0;
  for (var j = 0; j < 20; j++) {
    var s = "";
    for (var i = 0; i < 50000; i++) s += "ab";
    total += s.length;
  }
  return total;
}
print(run());
