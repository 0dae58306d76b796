function run() {
  var n = 1000000;
  var a = [];
  var x = 12345;
  for (var i = 0; i < n; i++) {
    x = (x * 69069 + 1) % 4294967296;
    a.push("s" + x);
  }
  a.sort();
  return a[0] + "," + a[500000] + "," + a[n - 1];
}
print(run());
