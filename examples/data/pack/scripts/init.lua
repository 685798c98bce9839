-- only in base.pak
print("hello from the pack")
