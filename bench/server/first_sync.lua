-- One client's first sync of 1,000 records, as the desktop client runs it: per record the version query
-- ("-1": not held), then its upload; one connection, one request at a time. Stops after the last upload.
local token = os.getenv("BENCH_TOKEN")
local count = tonumber(os.getenv("BENCH_RECORDS") or "1000")
local step = 0

request = function()
    local record = math.floor(step / 2)
    if step % 2 == 0 then
        return wrk.format("GET", string.format("/syncs/version/0/first-%d", record), { ["itoken"] = token })
    end
    local body = string.format('{"id":"first-%d","type":0,"content":"%s","version":1}', record,
        string.rep("QUJDREVGR0hJSktMTU5PUA==", 16))
    return wrk.format("POST", "/syncs", { ["itoken"] = token, ["Content-Type"] = "application/json" }, body)
end

response = function(status, headers, body)
    step = step + 1
    if step >= 2 * count then
        wrk.thread:stop()
    end
end
