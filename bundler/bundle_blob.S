/* The compressed page bundle, linked into the program as one read-only blob. */
    .section .rodata.quorvia_bundle, "a", @progbits
    .balign 16
    .global quorvia_bundle_blob
quorvia_bundle_blob:
    .incbin QUORVIA_BUNDLE_BIN
    .global quorvia_bundle_blob_end
quorvia_bundle_blob_end:
    .byte 0
    .section .note.GNU-stack, "", @progbits
