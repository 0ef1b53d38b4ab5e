// One request over the MCP pipe's Unix socket in chunked frames (4-byte
// little-endian length, flag byte 1 = last), and the joined answer payloads.
import net from 'node:net';

export function exchange(socketPath, request) {
  return new Promise((resolve, reject) => {
    const body = Buffer.from(request);
    const frame = Buffer.alloc(5 + body.length);
    frame.writeUInt32LE(body.length + 1, 0);
    frame[4] = 1;
    body.copy(frame, 5);
    const chunks = [];
    let buffered = Buffer.alloc(0);
    const socket = net.createConnection(socketPath, () => socket.write(frame));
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
