# Archive byte formats met in untrusted files: document records and bundle
# string blocks, each through the checks a reader runs before using them.
sorvane_add_fuzz_target(archive_record_fuzz archive_record_fuzz.cc sorvane_archive)
sorvane_add_fuzz_target(archive_block_fuzz archive_block_fuzz.cc sorvane_archive)
# Whole archive files, opened and read through the reader library alone.
sorvane_add_fuzz_target(archive_open_fuzz archive_open_fuzz.cc sorvane_archive_read)
