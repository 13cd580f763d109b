-- Uploads of new records (each request a fresh uuid, so every one is written and committed).
local token = os.getenv("BENCH_TOKEN")
local counter = 0
local thread_id = 0
local next_thread = 0

setup = function(thread)
    thread:set("thread_id", next_thread)
    next_thread = next_thread + 1
end

request = function()
    counter = counter + 1
    local body = string.format('{"id":"%08d-0000-4000-8000-%012d","type":2,"content":"%s","version":1}', thread_id,
        counter,
        string.rep("QUJDREVGR0hJSktMTU5PUA==", 16))
    return wrk.format("POST", "/syncs", { ["itoken"] = token, ["Content-Type"] = "application/json" }, body)
end
