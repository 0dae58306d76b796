function Point() { this.x = 0; this.y = 0; }
function run() {
  var p = new Point();
  for (var i = 0; i < 2000000; i++) { p.x = p.x + 1; p.y = p.x + p.y; }
  return p.x;
}
print(run());
