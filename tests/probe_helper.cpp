// A DLL that no Windows installation has, imported by the probe library ForeignImport: a plug-in
// that needs it loads only where it lies beside the host.
extern "C" __declspec(dllexport) int ProbeHelperValue(void) {
    return 1;
}
