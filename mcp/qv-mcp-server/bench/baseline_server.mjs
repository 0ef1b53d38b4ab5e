// The baseline for the benchmark: the smallest MCP server written with the
// official TypeScript SDK that forwards the same tool request to the desktop
// application over the MCP pipe (chunked frames on the pipe's Unix socket).
import net from 'node:net';
import path from 'node:path';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';
import { z } from 'zod';

const socketPath = path.join(process.env.QV_PLATFORM_PIPE_DIR, 'quorvane-mcp');

function exchange(request) {
  return new Promise((resolve, reject) => {
    const body = Buffer.from(request);
    const frame = Buffer.alloc(5 + body.length);
    frame.writeUInt32LE(body.length + 1, 0);
    frame[4] = 1;
    body.copy(frame, 5);
    const chunks = [];
    const socket = net.createConnection(socketPath, () => socket.write(frame));
    let buffered = Buffer.alloc(0);
    socket.on('data', (d) => {
      buffered = Buffer.concat([buffered, d]);
      while (buffered.length >= 4) {
        const n = buffered.readUInt32LE(0);
        if (buffered.length < 4 + n) break;
        chunks.push(buffered.subarray(5, 4 + n));
        const last = buffered[4] === 1;
        buffered = buffered.subarray(4 + n);
        if (last) {
          socket.end();
          resolve(Buffer.concat(chunks).toString());
          return;
        }
      }
    });
    socket.on('error', reject);
  });
}

const server = new McpServer({ name: 'baseline', version: '1.0.0' });
server.registerTool(
  'list_environments',
  { description: 'List all Quorvane Environments in a specified account.', inputSchema: { accountId: z.string() } },
  async ({ accountId }) => {
    const answer = JSON.parse(await exchange(JSON.stringify({ type: 'listEnvironments', request: { accountId } })));
    return { content: [{ type: 'text', text: JSON.stringify({ environments: answer.environments }, null, 2) }] };
  },
);
await server.connect(new StdioServerTransport());
