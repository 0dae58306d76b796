function run() {
  var x = 0.5, y = 1.0;
  for (var i = 0; i < 3000000; i++) { x = x * 1.0000001 + 0.25; y = y / 1.0000003 + x * 0.000001; }
  return Math.floor(y * 1000);
}
print(run());
