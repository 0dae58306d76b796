function Counter() { this.n = 0; }
Counter.prototype.add = function (k) { this.n += k; return this.n; };
function run() {
  var c = new Counter();
  for (var i = 0; i < 1000000; i++) c.add(2);
  return c.n;
}
print(run());
