// The baseline for the benchmark: the smallest MCP server written with the
// official TypeScript SDK that forwards the same tool request to the desktop
// application over the MCP pipe (chunked frames on the pipe's Unix socket).
import path from 'node:path';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';
import { z } from 'zod';
import { exchange as pipeExchange } from './pipe_exchange.mjs';

const socketPath = path.join(process.env.QV_PLATFORM_PIPE_DIR, 'quorvane-mcp');

const exchange = (request) => pipeExchange(socketPath, request);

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
