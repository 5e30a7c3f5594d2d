// A stand-in for the neural-network runtime's library, for the tests of its gate: a shared
// library whose only export is the runtime's entry point, answering nothing.
extern "C" __attribute__((visibility("default"))) const void* OrtGetApiBase() { return nullptr; }
