// The baseline for the benchmark: the smallest MCP server written with the
// official TypeScript SDK that offers the same tools as quorvane-mcp (their
// names, descriptions and arguments, from the tools/list answer that the
// bench passes in QV_BENCH_TOOLS) and forwards list_environments to the
// desktop application over the MCP pipe (chunked frames on the pipe's Unix
// socket).
import path from 'node:path';
import { readFileSync } from 'node:fs';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';
import { z } from 'zod';
import { exchange as pipeExchange } from './pipe_exchange.mjs';

const socketPath = path.join(process.env.QV_PLATFORM_PIPE_DIR, 'quorvane-mcp');
const exchange = (request) => pipeExchange(socketPath, request);

// The zod shape of a JSON schema's properties: strings as strings, anything
// else taken as it comes; optional unless required.
function shapeOf(schema) {
  const shape = {};
  const required = new Set(schema?.required ?? []);
  for (const [name, property] of Object.entries(schema?.properties ?? {})) {
    const type = property.type === 'string' ? z.string() : z.any();
    shape[name] = required.has(name) ? type : type.optional();
  }
  return shape;
}

const server = new McpServer({ name: 'baseline', version: '1.0.0' });
for (const tool of JSON.parse(readFileSync(process.env.QV_BENCH_TOOLS, 'utf8'))) {
  const forward = tool.name === 'list_environments'
    ? async ({ accountId }) => {
      const answer = JSON.parse(await exchange(JSON.stringify({ type: 'listEnvironments', request: { accountId } })));
      return { content: [{ type: 'text', text: JSON.stringify({ environments: answer.environments }, null, 2) }] };
    }
    : async () => ({ content: [{ type: 'text', text: 'not offered by the baseline' }], isError: true });
  server.registerTool(tool.name, { description: tool.description, inputSchema: shapeOf(tool.inputSchema) }, forward);
}
await server.connect(new StdioServerTransport());
