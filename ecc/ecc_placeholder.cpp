// ECC codes of the remapping schemes live here.
