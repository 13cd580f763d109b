-- Version queries of one logged-in client over the 1,000 records its first sync stored, round robin,
-- on keep-alive connections.
local token = os.getenv("BENCH_TOKEN")
local count = tonumber(os.getenv("BENCH_RECORDS") or "1000")
local counter = 0

request = function()
    counter = counter + 1
    local path = string.format("/syncs/version/0/00000000-0000-4000-8000-%012d", counter % count)
    return wrk.format("GET", path, { ["itoken"] = token })
end
