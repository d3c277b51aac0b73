# The six entry points of the library, the list the export checks require.
set(STROVEX_EXPORTS
  DoubleLine_Deinterlace Blending_Deinterlace Simple_Deinterlace
  ChromaCorrection DeinterlaceBasedMotion AreaBasedDeinterlace)
