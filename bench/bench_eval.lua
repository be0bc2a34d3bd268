-- The loop of bench_eval.cpp in Lua: the expression x*0.5+sin(x) compiled once, then
-- evaluated 10^7 times for values of x from 0 to 10.
local f = load("local sin = math.sin; return function(x) return x*0.5+sin(x) end")()
local n = 10000000
local start = os.clock()
local sum = 0
for i = 0, n - 1 do
    local x = i * 1e-6
    sum = sum + f(x)
end
local elapsed = os.clock() - start
print(string.format("lua5.4 x*0.5+sin(x): %d evaluations in %.0f ms, %.1f ns/eval (sum %.6g)",
    n, elapsed * 1000, elapsed * 1e9 / n, sum))
