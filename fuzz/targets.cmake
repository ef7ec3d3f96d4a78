# The fuzz targets, each Fuzz<name>.cpp here: built for libFuzzer by this folder's project and
# replayed over the corpus by the main project's tests (replay/).
set(TESSARYN_FUZZ_TARGETS LineReader FieldReader LoadDatabase HandOffReader RoundTrip ThreadedLoad)
