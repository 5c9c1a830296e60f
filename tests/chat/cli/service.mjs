// A stand-in for Claude's model service on 127.0.0.1: answers the Messages API with scripted
// streamed replies. A request that offers Kestrova's convert_audio tool and whose last message
// is the person's gets a call of it on CHAT_AUDIO (CHAT_LONG_AUDIO when the message says
// "LONGFILE"); one whose last message holds a tool result gets a closing text; any other request
// a short text. Prints its port, then serves until killed.
import http from "node:http";
import fs from "node:fs";

const audio = process.env.CHAT_AUDIO;
const longAudio = process.env.CHAT_LONG_AUDIO;
const log = process.env.CHAT_SERVICE_LOG;

function sse(res, events) {
    res.writeHead(200, {"content-type": "text/event-stream", "cache-control": "no-cache"});
    for (const event of events) {
        res.write(`event: ${event.type}\ndata: ${JSON.stringify(event)}\n\n`);
    }
    res.end();
}

function message(content, stop) {
    const events = [{
        type: "message_start",
        message: {id: "msg_" + Date.now(), type: "message", role: "assistant",
            model: "claude-sonnet-4-5", content: [], stop_reason: null, stop_sequence: null,
            usage: {input_tokens: 120, output_tokens: 1, cache_creation_input_tokens: 0,
                cache_read_input_tokens: 0}},
    }];
    content.forEach((block, index) => {
        if (block.type === "text") {
            events.push({type: "content_block_start", index,
                content_block: {type: "text", text: ""}});
            for (const piece of block.text.match(/.{1,12}/gs)) {
                events.push({type: "content_block_delta", index,
                    delta: {type: "text_delta", text: piece}});
            }
        } else {
            events.push({type: "content_block_start", index,
                content_block: {type: "tool_use", id: block.id, name: block.name, input: {}}});
            events.push({type: "content_block_delta", index,
                delta: {type: "input_json_delta", partial_json: JSON.stringify(block.input)}});
        }
        events.push({type: "content_block_stop", index});
    });
    events.push({type: "message_delta", delta: {stop_reason: stop, stop_sequence: null},
        usage: {output_tokens: 30}});
    events.push({type: "message_stop"});
    return events;
}

function plain(res, text) {
    res.writeHead(200, {"content-type": "application/json"});
    res.end(JSON.stringify({id: "msg_plain", type: "message", role: "assistant",
        model: "claude-sonnet-4-5", content: [{type: "text", text}], stop_reason: "end_turn",
        stop_sequence: null, usage: {input_tokens: 10, output_tokens: 5}}));
}

const server = http.createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
        if (log) {
            fs.appendFileSync(log, `${req.method} ${req.url}\n${body.slice(0, 4000)}\n\n`);
        }
        if (req.method !== "POST" || !req.url.startsWith("/v1/messages")) {
            res.writeHead(404, {"content-type": "application/json"});
            res.end(JSON.stringify({type: "error", error: {type: "not_found_error",
                message: "Not found"}}));
            return;
        }
        if (req.url.startsWith("/v1/messages/count_tokens")) {
            res.writeHead(200, {"content-type": "application/json"});
            res.end(JSON.stringify({input_tokens: 100}));
            return;
        }
        const request = JSON.parse(body || "{}");
        const tools = (request.tools || []).map((tool) => tool.name);
        const messages = request.messages || [];
        const last = JSON.stringify(messages.length ? messages[messages.length - 1] : {});
        const results = last.includes("\"tool_result\"");
        let content = [{type: "text", text: "OK"}];
        let stop = "end_turn";
        if (tools.includes("mcp__kestrova__convert_audio") && !results) {
            content = [{type: "text", text: "I'll convert it to **MP3**."},
                {type: "tool_use", id: "toolu_chat_1", name: "mcp__kestrova__convert_audio",
                    input: {files: [last.includes("LONGFILE") ? longAudio : audio], format: "mp3"}}];
            stop = "tool_use";
        } else if (results) {
            content = [{type: "text", text: "Kestrova made an MP3 of your recording."}];
        }
        if (!request.stream) {
            plain(res, content[0].text);
            return;
        }
        sse(res, message(content, stop));
    });
});

server.listen(0, "127.0.0.1", () => {
    console.log(server.address().port);
});
