// File: qv/stand_in_enclave/workload_services.h
//
// The services a workload client talks to beside the enclave (test-only):
// the token exchange, the identity directory's workload keysets and the
// credential broker's configurations and client keys, plus the enclave's
// variables route, which opens the credential-broker message with the
// client key it issued.
//
//   StandInEnclave enclave({});
//   WorkloadServices services(enclave);          // installs its routes and handler
//   services.variables = {{"DB", "secret", false}};
//   ... WorkloadApiClient::create({.account_id = services.account_id, ...});
//   environments_get_variables(*client, services.customer_managed_key(), services.environment_id);
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "qv/crypto/symmetric_key.h"
#include "qv/stand_in_enclave/stand_in_enclave.h"

namespace qv::stand_in_enclave {

struct Variable {
  std::string name, value;
  bool masked = false;
};

class WorkloadServices {
 public:
  explicit WorkloadServices(StandInEnclave& enclave);
  ~WorkloadServices();

  const crypto::SymmetricKey& customer_managed_key() const;
  // The customer managed secret that carries customer_managed_key() for a
  // client of the services at `host` (no scheme, no slash).
  std::string customer_managed_secret(std::string_view host) const;

  std::string account_id = "acctabcdefghijklmnopqrstuv";
  std::string workload_id = "wrkldabcdefghijklmnopqrstu";
  std::string environment_id = "envabcdefghijklmnopqrstuvw";
  std::string config_id = "cfgabcdefghijklmnopqrstuvw";
  std::vector<Variable> variables;
  // Answers 401 to this many requests carrying the current token (then
  // issues a new one at the next exchange).
  std::atomic<int> refuse_tokens{0};
  // The enclave's variables route answers 401 this many times.
  std::atomic<int> refuse_enclave{0};
  std::atomic<int> exchanges{0};
  std::vector<std::string> targets;  // method + " " + path of each request served

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::stand_in_enclave
