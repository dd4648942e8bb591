/*
 * The controls of the fault-injection build of a plug-in (TamrixPlugin<Name>Faults, built with the
 * tests), exported beside GetTitle, ProcessBuffer and FreeBuffer. Every allocation such a library
 * makes, result blocks and the storage of its strings and containers alike, is counted, and any
 * one of them can be made to fail. Not part of the shipped plug-ins.
 */
#ifndef TAMRIX_FAULT_INJECTION_H
#define TAMRIX_FAULT_INJECTION_H

#include <stdint.h>

#include "contract/plugin_contract.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Restarts the count; the `nth` allocation from now on (1 is the next one) fails, once, and every
 * other succeeds. 0 makes none fail. */
TAMRIX_EXPORT void TAMRIX_CALL FailAllocation(uint64_t nth);

/* Allocations made since the last FailAllocation, the failed one included. */
TAMRIX_EXPORT uint64_t TAMRIX_CALL CountAllocations(void);

/* Blocks allocated and not yet released, results held by the host included. */
TAMRIX_EXPORT int64_t TAMRIX_CALL CountLiveBlocks(void);

typedef void(TAMRIX_CALL* TamrixFailAllocationFn)(uint64_t nth);
typedef uint64_t(TAMRIX_CALL* TamrixCountAllocationsFn)(void);
typedef int64_t(TAMRIX_CALL* TamrixCountLiveBlocksFn)(void);

#ifdef __cplusplus
}
#endif

#endif /* TAMRIX_FAULT_INJECTION_H */
