function run() {
  var n = 100000;
  var a = [];
  for (var i = 0; i < n; i++) a[i] = i;
  var sum = 0;
  for (var r = 0; r < 20; r++) {
    for (var i = 0; i < n; i++) a[i] = a[i] + 1;
    for (var i = 0; i < n; i++) sum += a[i];
  }
  return sum;
}
print(run());
