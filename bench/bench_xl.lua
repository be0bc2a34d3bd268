-- The loops of bench_xl.cpp in Lua: w*0.5+math.sqrt(t) compiled once and evaluated 10^7
-- times with t changing, then 1000 such texts compiled and evaluated once each.
local env = {w = 720, t = 0, math = math}
local f = load("return w*0.5+math.sqrt(t)", "expr", "t", env)
local n = 10000000
local start = os.clock()
local sum = 0
for i = 0, n - 1 do
    env.t = i * 1e-3
    sum = sum + f()
end
local elapsed = os.clock() - start
print(string.format("lua5.4 w*0.5+sqrt(t): %d evaluations in %.0f ms, %.1f ns/eval (sum %.6g)",
    n, elapsed * 1000, elapsed * 1e9 / n, sum))
env.t = 4
start = os.clock()
for rep = 1, 10 do
    for i = 0, 999 do
        sum = sum + load("return w*0.5+math.sqrt(t)+" .. i, "expr", "t", env)()
    end
end
elapsed = (os.clock() - start) / 10
print(string.format("lua5.4 compile and evaluate 1000 texts: %.2f ms", elapsed * 1000))
