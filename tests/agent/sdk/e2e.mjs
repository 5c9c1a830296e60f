// Drives `kestrova --mcp` with the official MCP TypeScript SDK client: connect, list the
// tools, call one with progress, cancel another.
//   node e2e.mjs <path of kestrova>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const binary = process.argv[2];
assert.ok(binary && existsSync(binary), "pass the path of the kestrova program");

const work = mkdtempSync(join(tmpdir(), "kestrova-sdk-"));
const ffmpeg = (...args) =>
  execFileSync("ffmpeg", ["-nostdin", "-hide_banner", "-loglevel", "error", "-y", ...args]);
const video = (name, size, seconds) => {
  const file = join(work, name);
  ffmpeg("-f", "lavfi", "-i", `testsrc2=size=${size}:rate=30:duration=${seconds}`,
    "-f", "lavfi", "-i", `sine=frequency=440:duration=${seconds}`,
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
    "-shortest", file);
  return file;
};

const client = new Client({ name: "kestrova-e2e", version: "1.0.0" });
const transport = new StdioClientTransport({
  command: binary,
  args: ["--mcp"],
  env: { ...process.env },
  stderr: "inherit",
});

let failed = 0;
let passed = 0;
async function step(name, body) {
  try {
    await body();
    passed++;
    console.log(`ok - ${name}`);
  } catch (error) {
    failed++;
    console.log(`not ok - ${name}\n${error.stack}`);
  }
}

try {
  await client.connect(transport);

  await step("initialize names the server and its instructions", async () => {
    assert.equal(client.getServerVersion().name, "kestrova");
    assert.ok(client.getInstructions().length > 0);
  });

  await step("tools/list lists the tools with object schemas", async () => {
    const { tools } = await client.listTools();
    const names = tools.map((t) => t.name);
    for (const name of ["inspect_media", "compress_video", "trim_video", "convert_image"]) {
      assert.ok(names.includes(name), `${name} is listed`);
    }
    for (const tool of tools) {
      assert.equal(tool.inputSchema.type, "object", tool.name);
    }
  });

  await step("a call reports rising progress and saves its file", async () => {
    const input = video("small.mp4", "320x240", 3);
    const before = readFileSync(input);
    const out = join(work, "out");
    const progress = [];
    const result = await client.callTool(
      { name: "compress_video", arguments: { files: [input], output_folder: out } },
      undefined,
      { onprogress: (p) => progress.push(p.progress), timeout: 120000 },
    );
    assert.equal(result.isError, false, JSON.stringify(result));
    assert.match(result.content[0].text, /^Saved 1 file:\n• \//m);
    assert.ok(progress.length > 0, "progress was reported");
    for (let i = 1; i < progress.length; i++) {
      assert.ok(progress[i] > progress[i - 1], `progress rises: ${progress}`);
    }
    assert.equal(readdirSync(out).length, 1);
    assert.deepEqual(readFileSync(input), before, "the input is unchanged");
  });

  await step("a cancelled call leaves nothing and the server goes on", async () => {
    const input = video("long.mp4", "1280x720", 20);
    const out = join(work, "cancelled");
    const abort = new AbortController();
    const call = client.callTool(
      { name: "compress_video",
        arguments: { files: [input], output_folder: out, hevc: true, quality: "high" } },
      undefined,
      { signal: abort.signal, onprogress: () => abort.abort("enough"), timeout: 120000 },
    );
    await assert.rejects(call);
    await client.ping();
    // The engine stops at its next frame and removes what it had written.
    const deadline = Date.now() + 10000;
    while (existsSync(out) && readdirSync(out).length > 0 && Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.deepEqual(existsSync(out) ? readdirSync(out) : [], []);
  });
} finally {
  await client.close();
  rmSync(work, { recursive: true, force: true });
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
