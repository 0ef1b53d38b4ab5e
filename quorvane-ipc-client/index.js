// The package's entry: the built add-on, installed beside this file as
// qv_sdk_ipc_client.node (build/quorvane-ipc-client/ in a build tree).
'use strict';
module.exports = require('./qv_sdk_ipc_client.node');
