// Draws a quad given in clip coordinates; the texture coordinate passes on.
attribute vec2 a_vertexCoord;
attribute vec2 a_textureCoord;
varying vec2 v_textureCoord;

void main()
{
    gl_Position = vec4(a_vertexCoord, 0.0, 1.0);
    v_textureCoord = a_textureCoord;
}
