// The MCP part of scripts/demo: an official SDK client starts quorvane-mcp,
// lists its tools, authenticates and lists the Environments through the
// stand-in desktop application.
//   node demo_session.mjs <path of quorvane-mcp>
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const transport = new StdioClientTransport({ command: process.argv[2], args: [], env: process.env, stderr: 'inherit' });
const client = new Client({ name: 'qv-demo', version: '1.0.0' });
await client.connect(transport);
const info = client.getServerVersion();
console.log(`initialize -> server ${info.name} ${info.version}, capabilities ${JSON.stringify(client.getServerCapabilities())}`);

const { tools } = await client.listTools();
console.log(`tools/list: ${tools.length} tools`);
for (const tool of tools) console.log(`  ${tool.name.padEnd(20)} ${tool.description}`);

const auth = await client.callTool({ name: 'authenticate' });
const { account_id: accountId } = JSON.parse(auth.content[0].text);
console.log(`authenticate -> ${auth.content[0].text}`);
const listed = await client.callTool({ name: 'list_environments', arguments: { accountId } });
console.log(`list_environments(${accountId}) ->\n${listed.content[0].text}`);
await client.close();
