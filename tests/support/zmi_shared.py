"""What the tests under Wine share: the library's class id as it is registered,
and map descriptions as the game writes them. Standard library only."""

CLSID = "{66040C3B-CD8F-4FA9-BA05-EBEB331AC530}"


def arena(map_name, long_name, game_types):
    """The text of one map description."""
    return f'{{\n\tmap\t\t"{map_name}"\n\tlongname\t"{long_name}"\n\tgametype\t"{game_types}"\n}}\n'
