// One message to the Quorvane desktop application over its SDK pipe.
// See docs/ipc-client.md.

/**
 * Sends the bytes of `message` (a Uint8Array, Buffer or Uint8ClampedArray;
 * only the viewed bytes, copied when the call is made) and resolves with the
 * application's whole answer. An empty answer is an empty Uint8Array.
 *
 * Throws a TypeError "expected Uint8Array" at once for any other argument.
 * Rejects with an Error "IPC operation failed: <code>" when the exchange
 * fails, <code> being the C interface's negative result code (-2: the pipe
 * could not be opened or its server was refused).
 *
 * There is no time-out; a pending call keeps the event loop alive.
 */
export function sendMessage(message: Uint8Array): Promise<Uint8Array>;
